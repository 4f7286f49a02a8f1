# tessaran_write_module_table(<file>): writes, at generate time, one line per target of this
# project: name, type, source folder, sources and direct links (with the targets of
# add_dependencies), tab-separated (lists joined by
# ";"). scripts/check_includes.py reads it, so the include check and the build use the same
# dependencies. Call it at the end of the top-level CMakeLists.txt, after every folder is added.
function(tessaran_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tessaran_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tessaran_write_module_table file)
  tessaran_collect_targets(${CMAKE_CURRENT_SOURCE_DIR} targets)
  set(content "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(links "$<TARGET_PROPERTY:${t},INTERFACE_LINK_LIBRARIES>")
    else()
      set(links "$<TARGET_PROPERTY:${t},LINK_LIBRARIES>")
    endif()
    # Targets named by add_dependencies count as links: a test may load a library it does not
    # link and include that library's header.
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      string(APPEND links ";$<TARGET_PROPERTY:${t},MANUALLY_ADDED_DEPENDENCIES>")
    endif()
    string(APPEND content
      "${t}\t${type}\t$<TARGET_PROPERTY:${t},SOURCE_DIR>\t$<TARGET_PROPERTY:${t},SOURCES>\t${links}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
endfunction()
