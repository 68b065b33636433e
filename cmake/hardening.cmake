# Release builds get the hardening Debian builds its own packages with: fortified C library
# calls, a strong stack protector, position-independent executables and a read-only GOT bound
# at start-up. Sanitizer builds leave them out (their run-time checks cover the same ground and
# fortification gets in their way).
option(SUITE_HARDENING "Harden release builds (fortify, stack protector, PIE, full RELRO)" ON)
if(SUITE_HARDENING AND NOT SUITE_SANITIZE)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(_release $<NOT:$<CONFIG:Debug>>)
  # A build type's own flags may already say -D_FORTIFY_SOURCE; say it once.
  add_compile_options($<${_release}:-U_FORTIFY_SOURCE> $<${_release}:-D_FORTIFY_SOURCE=2>
                      $<${_release}:-fstack-protector-strong> $<${_release}:-Wformat>
                      $<${_release}:-Werror=format-security>)
  add_link_options($<${_release}:LINKER:-z,relro,-z,now>)
endif()
