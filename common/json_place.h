#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where JSON text stops being well-formed, as an editor shows it: "line 3,
// column 14" (lines and columns from 1, a column counting characters, so a
// UTF-8 character is one); "" for well-formed text. For the refusals of the
// programs that read JSON, which nlohmann-json reads without exceptions.
std::string JsonErrorPlace(const uint8_t* text, size_t size);

// The place of byte (from 0) in text, in the same words.
std::string TextPlace(const uint8_t* text, size_t size, size_t byte);
