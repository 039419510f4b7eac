if(DLN7W_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(DLN7W_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT DLN7W_SANITIZE STREQUAL "")
  message(FATAL_ERROR "DLN7W_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(DLN7W_BUILD_FUZZ)
  # Coverage for every library the fuzzers link, with the memory checks they rely on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(DLN7W_SANITIZE STREQUAL "" AND NOT DLN7W_BUILD_FUZZ AND NOT WIN32)
  # The hardening Debian builds its packages with.
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
