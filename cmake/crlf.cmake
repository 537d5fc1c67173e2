# cmake -DIN=<text file> -DOUT=<file> -P crlf.cmake
#
# The text with CR LF line ends, for the Windows zip: editors there before
# Windows 10 1809 show LF-only text as one long line.
# file(READ) itself gives a CR LF as LF, so a line ending in CR CR LF arrives
# as CR LF; the first REPLACE keeps it from coming out CR CR LF all the same.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
