# tavro_set_warnings(target [flag...]): the warnings every target of the
# project compiles with, and any flags that target adds to them.
function(tavro_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${ARGN})
endfunction()
