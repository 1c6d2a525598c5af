#pragma once

// Include RapidJSON only after this header: every translation unit must see the same
// configuration, or the parser's templates would differ between them.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif

#include <rapidjson/fwd.h>
