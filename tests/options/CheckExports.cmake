# Checks that the options library exports SetOptions and nothing else, while
# it does hold code of its own (so the check cannot pass on an empty list).
# Usage: cmake -DLIBRARY=<path> -DNM=<nm> -P CheckExports.cmake

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -D failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${dynamic}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
if(NOT exported STREQUAL "SetOptions")
  message(FATAL_ERROR "exported: '${exported}', expected only SetOptions")
endif()

execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY}
  OUTPUT_VARIABLE all RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT all MATCHES "ShowHelpFile")
  message(FATAL_ERROR "no symbol table with the library's own functions in ${LIBRARY}")
endif()
