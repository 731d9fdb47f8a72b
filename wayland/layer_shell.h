#pragma once

// The layer-shell protocol's client code, whose header names a parameter
// with a word that is C++'s own.

#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
