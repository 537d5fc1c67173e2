/*
 * The process exits with runKestro's status; commandLineArguments may change argc and argv
 * beforehand.
 */
#include "main/driver.h"
#include "platform/textfile.h"

int main(int argc, char** argv) {
  commandLineArguments(&argc, &argv);
  return runKestro(argc, argv);
}
