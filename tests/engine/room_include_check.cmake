# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DCXX=... -DINCLUDES=a|b -DHEADER=engine/ROOM/x.h -DEXPECT=compiles|fails
#       -DWORK=folder -P room_include_check.cmake
# Compiles a source that includes HEADER with the given include folders
# alone (a room's), and fails unless that compiles or fails as EXPECTed.
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags)
foreach(folder ${includes})
  list(APPEND flags "-I${folder}")
endforeach()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cc "#include \"${HEADER}\"\n")
execute_process(
  COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${WORK}/probe.cc
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "compiles" AND NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER} should compile with ${includes}:\n${output}")
elseif(EXPECT STREQUAL "fails")
  if(result EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiles with ${includes}, a lower room's")
  endif()
  # It must fail for the reason checked: the header not found, in GCC's
  # words or clang's.
  string(FIND "${output}" "No such file or directory" missing)
  string(FIND "${output}" "file not found" not_found)
  if(missing EQUAL -1 AND not_found EQUAL -1)
    message(FATAL_ERROR "${HEADER} failed for another reason:\n${output}")
  endif()
endif()
