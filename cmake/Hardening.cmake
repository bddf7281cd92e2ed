# Debian's hardening flags (fortify, the stack protector, format checks, relro and now), as
# dpkg-buildflags gives them to a package build, for what goes into the package (the two programs and
# the libraries they are made of) in every optimised build where it is found: the package is made
# from such a build. Its -O, -g and prefix map are left to the build type. Not with the sanitizers,
# which fortify gets in the way of, nor in a debug build, where fortify does nothing.
find_program(MMPI_DPKG_BUILDFLAGS dpkg-buildflags)
option(MMPI_HARDENING "Build the programs with the hardening flags of dpkg-buildflags" ON)
if(MMPI_HARDENING AND MMPI_DPKG_BUILDFLAGS AND NOT MMPI_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${MMPI_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE _mmpi_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_mmpi_flags UNIX_COMMAND "${_mmpi_flags}")
    list(FILTER _mmpi_flags EXCLUDE REGEX "^-O|^-g|prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      target_link_options(mmpi PRIVATE ${_mmpi_flags})
      target_link_options(mmpi-tool PRIVATE ${_mmpi_flags})
    else()
      foreach(target mmpi_core mmpi_sitting mmpi_gui mmpi mmpi-tool)
        target_compile_options(${target} PRIVATE ${_mmpi_flags})
      endforeach()
    endif()
  endforeach()
endif()
