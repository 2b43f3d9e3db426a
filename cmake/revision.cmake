# Writes the header that names the source revision of a build (git describe), run at
# every build; the header is rewritten only when the revision changes, so that an
# unchanged tree rebuilds nothing. ZEB_REVISION, when given (a build from a source
# archive), is taken as it stands.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... [-DZEB_REVISION=...] -P revision.cmake
if(NOT ZEB_REVISION)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty --abbrev=12
                    OUTPUT_VARIABLE ZEB_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(ZEB_REVISION "")
    endif()
  endif()
endif()
string(REGEX REPLACE "[^A-Za-z0-9._+~-]" "" ZEB_REVISION "${ZEB_REVISION}")
set(text "#define ZEB_SOURCE_REVISION \"${ZEB_REVISION}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
