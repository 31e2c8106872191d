# vx_add_program(name src...): one program of the suite, built as name.exe on every backend.
# The Windows builds carry the application manifest so GetVersionExA reports the true version.
function(vx_add_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES SUFFIX ".exe")
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/vxaudit.rc)
  endif()
endfunction()
