# Fails when a DLL or program of the Windows build imports a DLL that is
# neither part of Windows nor one of the build's own: the compiler's
# runtimes are to be linked in, so that nothing else needs shipping.
#
#   cmake -DOBJDUMP=<objdump> -DFILES=<file;...> -DOWN=<dll;...> -P QOBDllImports.cmake
#
cmake_minimum_required(VERSION 3.25)

# What Windows itself provides to the build's programs.
set(system_dlls kernel32.dll msvcrt.dll)

set(allowed ${system_dlls})
foreach(dll IN LISTS OWN)
  string(TOLOWER "${dll}" dll)
  list(APPEND allowed "${dll}")
endforeach()

set(faults "")
foreach(file IN LISTS FILES)
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${file}: ${status}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" entries "${table}")
  set(imports "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
    string(STRIP "${dll}" dll)
    list(APPEND imports "${dll}")
    string(TOLOWER "${dll}" key)
    if(NOT key IN_LIST allowed)
      list(APPEND faults "${file} imports ${dll}")
    endif()
  endforeach()
  list(JOIN imports ", " imports)
  get_filename_component(name "${file}" NAME)
  message("${name}: ${imports}")
endforeach()
if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "DLLs that Windows does not ship:\n  ${faults}")
endif()
