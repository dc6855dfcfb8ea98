// The few operating-system services the firmware core needs, one implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class FileRead { CannotOpen, Empty, ReadFailed, Done };

// Opens path for reading (creating it when missing, as the tool always has) and reads it whole.
FileRead ReadWholeFile(const char *path, std::vector<char> *contents);

// The calling thread's last system error number, and its text cut to size - 1 characters.
uint32_t LastSystemError(char *text, size_t size);
