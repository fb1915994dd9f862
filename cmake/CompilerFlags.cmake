# Flags every target of ours shares. Floating-point results are specified exactly in
# places (tone curves, colour transforms), so contraction into fused multiply-adds is off
# and fast-math is never used.
add_library(sorvela_flags INTERFACE)
target_compile_options(sorvela_flags INTERFACE -Wall -Wextra -ffp-contract=off)
if(SORVELA_WERROR)
  target_compile_options(sorvela_flags INTERFACE -Werror)
endif()

if(SORVELA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(SORVELA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT SORVELA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown SORVELA_SANITIZE value '${SORVELA_SANITIZE}'")
endif()

if(SORVELA_QT_ASSERTS)
  add_compile_definitions(QT_FORCE_ASSERTS)
endif()
