#pragma once

// The layer-shell protocol's client code, whose header names a parameter
// with a word that is C++'s own.

// Hiding the keyword is the point: clang 19's warning that a macro hides
// it (-Wkeyword-macro) is off for these lines alone.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#ifdef __clang__
#pragma clang diagnostic pop
#endif
