# Every target: UTF-8 sources, CP932 texts in the program, strict warnings with format
# checks as errors. clang knows no execution character set but UTF-8; it builds only the
# fuzz targets, whose readers compare ASCII keys and separators.
add_compile_options(
  -finput-charset=UTF-8
  -Wall -Wextra -Wformat=2 -Werror=format -Werror=format-security
  -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fexec-charset=CP932)
endif()

if(WIN32)
  # Static runtime: the tool root is copied to hosts that carry no MinGW DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
endif()
