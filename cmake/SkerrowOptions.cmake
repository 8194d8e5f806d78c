# One interface target carries the language standard, warnings and hardening;
# every target of the project links it.
add_library(skerrow_options INTERFACE)
target_compile_features(skerrow_options INTERFACE cxx_std_20)
target_compile_options(skerrow_options INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
  -fstack-protector-strong
  $<$<BOOL:${SKERROW_WERROR}>:-Werror>)
target_link_options(skerrow_options INTERFACE -Wl,-z,relro -Wl,-z,now)

if(SKERROW_SANITIZE)
  target_compile_options(skerrow_options INTERFACE
    -fsanitize=${SKERROW_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(skerrow_options INTERFACE -fsanitize=${SKERROW_SANITIZE})
  if(SKERROW_FUZZ)
    # Coverage for libFuzzer in every library; Qt's classes trip the vptr check.
    target_compile_options(skerrow_options INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize=vptr)
    target_link_options(skerrow_options INTERFACE -fno-sanitize=vptr)
  endif()
else()
  # Fortify needs optimisation, and clashes with the sanitizers' interceptors.
  target_compile_definitions(skerrow_options INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
