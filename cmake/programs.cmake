# vx_add_check_core(name src...): the part of a check program that its unit tests and fuzz
# targets use, a static library on the common library; tests link every such library.
function(vx_add_check_core name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC vxlib)
  set_property(GLOBAL APPEND PROPERTY VX_CHECK_CORES ${name})
endfunction()

# vx_add_exe(name src...): a console program built as name.exe on every backend. The Windows
# builds carry the application manifest so GetVersionExA reports the true version.
function(vx_add_exe name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES SUFFIX ".exe")
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/vxaudit.rc)
  endif()
endfunction()

# vx_add_program(name src...): one program that the tool root ships. The target vxprograms
# builds all of them and nothing else, so a tool root is built without the tests.
add_custom_target(vxprograms)
function(vx_add_program name)
  vx_add_exe(${name} ${ARGN})
  add_dependencies(vxprograms ${name})
endfunction()
