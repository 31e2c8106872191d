# Every target: UTF-8 sources, CP932 texts in the program, strict warnings with format
# checks as errors.
add_compile_options(
  -finput-charset=UTF-8 -fexec-charset=CP932
  -Wall -Wextra -Wformat=2 -Werror=format -Werror=format-security
  -Wno-unused-parameter)

if(WIN32)
  # Static runtime: the tool root is copied to hosts that carry no MinGW DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
endif()
