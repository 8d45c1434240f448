# Checks the programs as built and as installed into a fresh prefix:
#   bellacrin_qovr needs the shared libraries of the toolkit's subsystems it
#   shares (common utilities; device access and the command sets; drive
#   operations; the vendor commands and logs; the log parsers; the JSON
#   library; the help and licence texts), finds every one of them through
#   $ORIGIN-relative run paths - never through LD_LIBRARY_PATH - and its help
#   exits with 0;
#   orvik needs no shared library at all (unless the sanitizers are built in)
#   and its help exits with 0 too.
# Arguments: QOVR, ORVIK (built programs), BUILD (binary folder), PREFIX (a
# folder for the installation, emptied first), ORVIK_STATIC (1 or 0).
cmake_minimum_required(VERSION 3.25)
set(shared tessaly_common tessaly_transport tessaly_operations morvick_lib tessaly_parser tessaly_json utility_cli)

function(fail)
  message(FATAL_ERROR "${ARGN}")
endfunction()

# The NEEDED and RUNPATH entries of the dynamic section.
function(dynamic_section program needed_out runpath_out)
  execute_process(COMMAND readelf -d ${program} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("readelf -d ${program} failed: ${rc}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" lines "${text}")
  set(needed)
  foreach(line ${lines})
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${line}")
    list(APPEND needed ${name})
  endforeach()
  set(runpath)
  if(text MATCHES "\\((RUNPATH|RPATH)\\)[^[]*\\[([^]]*)\\]")
    # Empty entries stay: each is the working folder.
    string(REPLACE ":" ";" runpath "${CMAKE_MATCH_2}")
  endif()
  set(${needed_out} "${needed}" PARENT_SCOPE)
  set(${runpath_out} "${runpath}" PARENT_SCOPE)
endfunction()

# Every run path entry is relative to the file; an empty one (the working
# folder) or an absolute one is refused.
function(check_runpath file runpath)
  foreach(entry IN LISTS runpath)
    if(NOT entry MATCHES "^\\$ORIGIN(/|$)")
      fail("${file}: run path entry '${entry}' is not relative to the file")
    endif()
  endforeach()
endfunction()

# Where the loader finds each shared library of the toolkit, without LD_LIBRARY_PATH.
function(check_resolved program folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ldd ${program}
      OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR text MATCHES "not found")
    fail("ldd ${program}: ${rc}\n${text}")
  endif()
  foreach(library ${shared})
    # "name => path (0xaddress)"; the path may hold blanks
    if(NOT text MATCHES "lib${library}\\.so => ([^\n]+) \\(0x[0-9a-fA-F]+\\)")
      fail("ldd ${program} shows no lib${library}.so:\n${text}")
    endif()
    file(REAL_PATH "${CMAKE_MATCH_1}" found)
    file(REAL_PATH "${folder}" inside)
    string(FIND "${found}" "${inside}/" at)
    if(NOT at EQUAL 0)
      fail("${program}: lib${library}.so found at ${found}, outside ${inside}")
    endif()
    # The libraries find one another beside themselves.
    dynamic_section(${found} needed runpath)
    check_runpath(${found} "${runpath}")
  endforeach()
endfunction()

# The program's help, run without LD_LIBRARY_PATH: exit 0 and the usage.
function(check_help program heading)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program} -h
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("${program} -h exited with ${rc}\n${err}")
  endif()
  string(FIND "${out}" "${heading}" at)
  if(at EQUAL -1)
    fail("${program} -h shows no '${heading}':\n${out}")
  endif()
endfunction()

function(check_qovr program folder)
  dynamic_section(${program} needed runpath)
  foreach(library ${shared})
    if(NOT "lib${library}.so" IN_LIST needed)
      fail("${program} does not need lib${library}.so (needs: ${needed})")
    endif()
  endforeach()
  if(NOT runpath)
    fail("${program} has no run path")
  endif()
  check_runpath(${program} "${runpath}")
  check_resolved(${program} ${folder})
  check_help(${program} "Usage\n=====\n")
endfunction()

function(check_orvik program)
  if(ORVIK_STATIC)
    dynamic_section(${program} needed runpath)
    if(needed)
      fail("${program} is not one static file: it needs ${needed}")
    endif()
  endif()
  check_help(${program} "Usage\n=====\n")
endfunction()

# The build tree.
check_qovr(${QOVR} ${BUILD})
check_orvik(${ORVIK})

# A fresh prefix.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cmake --install into ${PREFIX} failed: ${rc}\n${out}${err}")
endif()
get_filename_component(qovrName ${QOVR} NAME)
get_filename_component(orvikName ${ORVIK} NAME)
foreach(program ${qovrName} ${orvikName} appswitch)
  if(NOT EXISTS ${PREFIX}/bin/${program})
    fail("${program} was not installed into ${PREFIX}/bin")
  endif()
endforeach()
check_qovr(${PREFIX}/bin/${qovrName} ${PREFIX})
check_orvik(${PREFIX}/bin/${orvikName})
