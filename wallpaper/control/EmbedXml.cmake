# Writes the D-Bus interface's introspection XML into a C++ header, so that
# the program registers the very text that is installed.
#   cmake -DXML=file.xml -DHEADER=Header.h -DNAME=Variable -P EmbedXml.cmake
file(READ "${XML}" text)
if(text MATCHES "\\)xml\"")
  message(FATAL_ERROR "${XML} holds the end of the raw string it is written into: )xml\"")
endif()
file(WRITE "${HEADER}.new" "#pragma once
// Made at build time from ${XML}; edit that file.

inline constexpr char ${NAME}[] = R\"xml(${text})xml\";
")
# Written only when it changed, so that what includes it is not built again.
file(COPY_FILE "${HEADER}.new" "${HEADER}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.new")
