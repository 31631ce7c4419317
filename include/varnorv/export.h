// Visibility of the exported interface.
//
// The library is built with hidden visibility; only what carries VARNORV_API (plain functions
// with C linkage and the four interface classes with their vtables) is part of the ABI. A linker
// version script backs this up so that no template instantiation of the standard library leaks.
#pragma once

#define VARNORV_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define VARNORV_EXTERN_C extern "C"
#else
#define VARNORV_EXTERN_C
#endif
