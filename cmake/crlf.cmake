# cmake -DIN=<text file> -DOUT=<file> -P crlf.cmake
#
# The text with CR LF line ends, for the Windows zip: editors there before
# Windows 10 1809 show LF-only text as one long line.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
