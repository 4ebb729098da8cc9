# Compares the export table of a built library with a list of the names it
# should export, and fails on any difference either way.
#
#   cmake -DLIBRARY=<library> -DFORMAT=ELF|PE -DTOOL=<nm or objdump>
#         -DCXXFILT=<c++filt> -DEXPECTED=<list> -P QOBExportTable.cmake
#
# ELF: the defined dynamic symbols (nm -D --defined-only). PE: the DLL's
# table of exported names (objdump -p). Names are compared demangled, each
# once; lines of the list starting with "<FORMAT>:" count for that format
# only, and "#" starts a comment.
cmake_minimum_required(VERSION 3.25)

foreach(argument LIBRARY FORMAT TOOL CXXFILT EXPECTED)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "QOBExportTable: -D${argument}=... is missing")
  endif()
endforeach()

if(FORMAT STREQUAL "ELF")
  execute_process(COMMAND "${TOOL}" -D --defined-only "${LIBRARY}"
                  OUTPUT_VARIABLE table RESULT_VARIABLE status)
  string(REGEX MATCHALL "[^\n]+" lines "${table}")
  set(mangled "")
  foreach(line IN LISTS lines)
    # "<address> <type> <name>": the name is the last field.
    string(REGEX REPLACE "^.*[ \t]" "" name "${line}")
    list(APPEND mangled "${name}")
  endforeach()
elseif(FORMAT STREQUAL "PE")
  execute_process(COMMAND "${TOOL}" -p "${LIBRARY}"
                  OUTPUT_VARIABLE table RESULT_VARIABLE status)
  # The names follow "[Ordinal/Name Pointer] Table", one "[ n] name" a line,
  # up to the next empty line.
  string(FIND "${table}" "[Ordinal/Name Pointer] Table" start)
  if(start LESS 0)
    message(FATAL_ERROR "${LIBRARY}: no table of exported names in the output of ${TOOL} -p")
  endif()
  string(SUBSTRING "${table}" ${start} -1 table)
  string(FIND "${table}" "\n\n" end)
  string(SUBSTRING "${table}" 0 ${end} table)
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
  set(mangled "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND mangled "${name}")
  endforeach()
else()
  message(FATAL_ERROR "QOBExportTable: FORMAT is ELF or PE, not ${FORMAT}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}: ${status}")
endif()

# Demangle, one name a line in and out.
list(JOIN mangled "\n" text)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/exports-${FORMAT}.mangled" "${text}\n")
execute_process(COMMAND "${CXXFILT}" INPUT_FILE "${CMAKE_CURRENT_BINARY_DIR}/exports-${FORMAT}.mangled"
                OUTPUT_VARIABLE demangled RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CXXFILT} failed: ${status}")
endif()
string(REGEX MATCHALL "[^\n]+" exported "${demangled}")
list(REMOVE_DUPLICATES exported)
list(SORT exported)

file(STRINGS "${EXPECTED}" lines)
set(expected "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line MATCHES "^([A-Z]+):[ \t]*(.*)$")
    if(NOT CMAKE_MATCH_1 STREQUAL FORMAT)
      continue()
    endif()
    set(line "${CMAKE_MATCH_2}")
  endif()
  if(NOT line STREQUAL "")
    list(APPEND expected "${line}")
  endif()
endforeach()
list(REMOVE_DUPLICATES expected)
list(SORT expected)

set(unexpected ${exported})
set(missing ${expected})
if(expected)
  list(REMOVE_ITEM unexpected ${expected})
endif()
if(exported)
  list(REMOVE_ITEM missing ${exported})
endif()

list(LENGTH exported count)
list(JOIN exported "\n  " shown)
message("${LIBRARY} (${FORMAT}) exports ${count} names:\n  ${shown}")
if(unexpected OR missing)
  list(JOIN unexpected "\n  " unexpected)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "the export table differs from ${EXPECTED}\n"
                      "exported but not listed:\n  ${unexpected}\n"
                      "listed but not exported:\n  ${missing}")
endif()
