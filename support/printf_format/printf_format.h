// HV_PRINTF: lets the compiler check a function's printf-style format against its arguments.
// Header only, so that the device link, which links nothing of ours, can use it too.
#pragma once

// format_index and first_arg count from 1 (a member function's object is argument 1).
#if defined(__MINGW_PRINTF_FORMAT)
#define HV_PRINTF(format_index, first_arg) __attribute__((format(__MINGW_PRINTF_FORMAT, format_index, first_arg)))
#elif defined(__GNUC__)
#define HV_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define HV_PRINTF(format_index, first_arg)
#endif
