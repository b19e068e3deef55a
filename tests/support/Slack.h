#pragma once

// The one slack of every wait in the tests. With CI set (a shared build machine, a
// sanitizer build) a wait gets five times what a quiet machine needs; a wait only ends
// early when its condition holds, so the slack costs nothing when all goes well.
//
// Included by a test (anything that links Qt Test), it also gives Qt's plain QTRY_* forms,
// which otherwise wait a fixed 5 s, the same slack. Include it after <QtTest> or instead of it.

#include <QtGlobal>

#ifdef QT_TESTLIB_LIB
#include <QtTest>
#endif

namespace test {

inline int waitMs(int ms)
{
    return qEnvironmentVariableIsSet("CI") ? ms * 5 : ms;
}

} // namespace test

#ifdef QT_TESTLIB_LIB
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), ::test::waitMs(5000))
#define QTRY_VERIFY2(expr, msg) QTRY_VERIFY2_WITH_TIMEOUT((expr), (msg), ::test::waitMs(5000))
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, ::test::waitMs(5000))
#endif
