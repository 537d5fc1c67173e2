// The listing scan written the plain way, as the model the program's scan is
// checked against: every symbol entry searches the lines from its own one to
// the end of the listing for the uses of its name.
#ifndef KESTRO_TESTS_REFERENCE_SCAN_H
#define KESTRO_TESTS_REFERENCE_SCAN_H

#include <string>
#include <vector>

// The directive lines the scan makes of these listing lines.
std::vector<std::string> referenceScan(const std::vector<std::string>& lines, bool commentsEnabled);

#endif
