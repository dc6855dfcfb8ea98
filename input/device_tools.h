// The device tools' own arithmetic: register text, the health check's log, the key-pack grid.
#pragma once

#include <cstddef>
#include <cstdint>

// Register text: at most this many data bytes are shown.
constexpr size_t kQueryTextBytes = 86;

// The health check's fields saved to "save.log": counters and registers, in control order.
constexpr int kHealthFields = 14;
// Appends one block to the file at path: each field's label and text on a line of its own,
// then 21 asterisks and four line feeds. false as soon as a line cannot be opened or written.
bool AppendHealthCheck(const char *path, const char *const texts[kHealthFields]);

// One field of the key-pack grid: empty, or one or two hexadecimal digits. false stops the send.
bool ParseKeyPackField(const char *text, uint8_t *value);
