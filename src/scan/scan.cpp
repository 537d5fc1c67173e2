#include "scan/scan.h"

void scanListing() {}
