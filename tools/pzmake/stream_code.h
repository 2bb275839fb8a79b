// stream_code: how outline element streams are stored: scrambled with the key
// tables (versions 1 and 2) or coded with a prefix code (version 3).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

// Scrambles the stream of the character at position `position` of its file
// (counted from 0), in place.
void scramble_stream(std::vector<uint8_t>& stream, int position);

// A prefix code as the decoder's code table holds it: nodes[k - 1] is node k
// (bytes: value for bit 0, value for bit 1, child for bit 0, child for bit 1;
// child 0 means the value is the result). Decoding starts at node 1.
struct prefix_code {
    std::vector<std::array<uint8_t, 4>> nodes;      // at most 255
    std::array<std::vector<bool>, 256> codes;       // bits of each byte value, first bit first
};

// The optimal prefix code (Huffman) for the byte counts; values that never occur
// get no code. At least one count must be non-zero.
prefix_code build_prefix_code(const std::array<uint64_t, 256>& counts);

// The coded form of stream: bits most significant first, the last byte padded
// with 0 bits. Every byte of stream must have a code.
std::vector<uint8_t> prefix_encode(const prefix_code& code, const std::vector<uint8_t>& stream);

// The code table area of the file: a 4-byte header (node count, 3 zero bytes)
// then the nodes.
std::vector<uint8_t> prefix_table_bytes(const prefix_code& code);
