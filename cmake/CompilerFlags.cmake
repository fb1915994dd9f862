# Flags every target of ours shares. Floating-point results are specified exactly in
# places (tone curves, colour transforms), so contraction into fused multiply-adds is off
# and fast-math is never used.
add_library(sorvela_flags INTERFACE)
target_compile_options(sorvela_flags INTERFACE -Wall -Wextra -ffp-contract=off)
if(SORVELA_WERROR)
  target_compile_options(sorvela_flags INTERFACE -Werror)
endif()

# Sanitizer builds run several times slower than a plain one and hold more: the readers'
# limits and the tests' waits stretch by these factors.
if(SORVELA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(SORVELA_SANITIZER_SLOWDOWN 3)
  set(SORVELA_SANITIZER_MEMORY_FACTOR 2)
elseif(SORVELA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(SORVELA_SANITIZER_SLOWDOWN 10)
  set(SORVELA_SANITIZER_MEMORY_FACTOR 4)
elseif(SORVELA_SANITIZE STREQUAL "")
  set(SORVELA_SANITIZER_SLOWDOWN 1)
  set(SORVELA_SANITIZER_MEMORY_FACTOR 1)
else()
  message(FATAL_ERROR "Unknown SORVELA_SANITIZE value '${SORVELA_SANITIZE}'")
endif()

if(SORVELA_QT_ASSERTS)
  add_compile_definitions(QT_FORCE_ASSERTS)
endif()
