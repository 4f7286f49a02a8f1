# Runs the include check on the fixture tree, once as it is (must pass) and once with the
# faults (must fail, naming the unlinked include and the cycle), and once with a folder cycle
# that the libraries do not have.
#   cmake -DFIXTURE=… -DWORK=… -DCHECKER=… -DMODULE_TABLE_CMAKE=… -DPYTHON=… -P run_fixture.cmake
function(check_tree bad expect_rc out_var)
  set(folder_cycle OFF)
  if(ARGC GREATER 3)
    set(folder_cycle ${ARGV3})
  endif()
  set(build ${WORK}/bad_${bad}_${folder_cycle})
  file(REMOVE_RECURSE ${build})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${build} -G ${GENERATOR}
                          -DBAD=${bad} -DFOLDER_CYCLE=${folder_cycle} -DMODULE_TABLE_CMAKE=${MODULE_TABLE_CMAKE}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the fixture failed:\n${err}")
  endif()
  execute_process(COMMAND ${PYTHON} ${CHECKER} --table ${build}/module_table.txt --root ${FIXTURE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("${out}")
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "the check returned ${rc} on the fixture with BAD=${bad}, expected ${expect_rc}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

check_tree(OFF 0 good)
if(NOT good MATCHES "top -> mid" OR NOT good MATCHES "mid -> low")
  message(FATAL_ERROR "the layers of the sound tree are missing from the output")
endif()
check_tree(ON 1 bad)
foreach(expected
    "mid/extra.cpp includes \"top/top.h\" of top, but mid does not link top"
    "cycle between low, mid, top")
  string(FIND "${bad}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected in the output: ${expected}")
  endif()
endforeach()
check_tree(OFF 1 folders ON)
foreach(expected
    "folder cycle between mid/, top/"
    "mid/ -> top/ (mid/uses_face.cpp includes \"top/face.h\")")
  string(FIND "${folders}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected in the output: ${expected}")
  endif()
endforeach()
if(folders MATCHES "cycle between low|cycle between mid, top")
  message(FATAL_ERROR "a folder cycle was reported as a cycle of the libraries")
endif()
