# Applied to our own targets only, so third-party headers do not break -Werror.
function(dln7w_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wnull-dereference -Wformat=2)
  if(DLN7W_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
