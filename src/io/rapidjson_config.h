// The one way into RapidJSON: its assertions become engine panics instead of aborting the
// process, and std::string support is on.
#pragma once

#include "types/error.h"

#ifndef RAPIDJSON_ASSERT
#define RAPIDJSON_ASSERT(x) QV_CHECK(x, "json parser invariant")
#endif
#define RAPIDJSON_HAS_STDSTRING 1

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
