/*
 * Passes argc and argv through commandLineArguments first, since runKestroExport parses whatever
 * they then hold.
 */
#include "main/export_driver.h"
#include "platform/textfile.h"

int main(int argc, char** argv) {
  commandLineArguments(&argc, &argv);
  return runKestroExport(argc, argv);
}
