cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
# Fails when an object file outside the file library calls one of the
# operating system's file functions itself.
#   cmake -DNM=nm -DOBJECTS="a.o;b.o" -P CheckFileCalls.cmake
set(forbidden open open64 openat openat64 creat creat64 stat stat64 lstat lstat64 fstat fstat64
    fstatat fstatat64 __xstat __lxstat __fxstat __xstat64 __lxstat64 __fxstat64 fsync fdatasync
    ftruncate ftruncate64 truncate rename renameat renameat2 unlink unlinkat rmdir mkdir mkstemp
    mkstemp64 fopen fopen64 getcwd readlink)
list(LENGTH OBJECTS count)
if(count EQUAL 0)
  message(FATAL_ERROR "no object files given")
endif()
set(found "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" symbols "${symbols}")
  foreach(line IN LISTS symbols)
    string(REGEX REPLACE "^ *U +" "" name "${line}")
    string(REGEX REPLACE "@.*$" "" name "${name}")
    if(name IN_LIST forbidden)
      list(APPEND found "${object}: ${name}")
    endif()
  endforeach()
endforeach()
if(found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "file functions called outside the file library:\n  ${found}")
endif()
message(STATUS "${count} object files call no file function of the system's")
