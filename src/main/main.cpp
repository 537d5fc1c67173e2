#include "main/driver.h"

int main(int argc, char** argv) { return runKestro(argc, argv); }
