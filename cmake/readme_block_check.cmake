# Fails unless README holds SOURCE whole, as the code block right behind the comment naming it,
# so that the guide shows exactly the program the tests build and run.
#   cmake -DREADME=<README.md> -DSOURCE=<file> -DNAME=<name in the comment> -P readme_block_check.cmake
file(READ ${README} readme)
file(READ ${SOURCE} source)
set(opening "<!-- ${NAME} -->\n```cpp\n")
string(FIND "${readme}" "${opening}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README has no code block after <!-- ${NAME} -->")
endif()
string(LENGTH "${opening}" opening_length)
math(EXPR start "${start} + ${opening_length}")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "\n```\n" end)
math(EXPR end "${end} + 1")
string(SUBSTRING "${rest}" 0 ${end} block)
if(NOT block STREQUAL source)
  message(FATAL_ERROR "README's block after <!-- ${NAME} --> is not ${SOURCE}")
endif()
