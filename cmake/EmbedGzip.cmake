# Writes OUTPUT, a C++ file defining the constant NAME as a view of the gzip-compressed bytes of
# INPUT, so that a file built into a program can be sent compressed without compressing it on
# each request. Run with cmake -P.
file(ARCHIVE_CREATE OUTPUT ${OUTPUT}.gz PATHS ${INPUT} FORMAT raw COMPRESSION GZip
  COMPRESSION_LEVEL 9)
file(READ ${OUTPUT}.gz hex HEX)
file(REMOVE ${OUTPUT}.gz)
# The header's time of compression (bytes 4 to 7) left out, so that the same file makes the same
# bytes at every build.
string(SUBSTRING "${hex}" 0 8 head)
string(SUBSTRING "${hex}" 16 -1 rest)
set(hex "${head}00000000${rest}")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
  "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT}, compressed; edit that file instead.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace {\nconst unsigned char BYTES[] = {\n${bytes}};\n} // namespace\n\n"
  "const std::string_view ${NAME}(reinterpret_cast<const char*>(BYTES), sizeof BYTES);\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
