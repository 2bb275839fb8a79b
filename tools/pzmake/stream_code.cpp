// stream_code. Scrambling inverts the decoder's byte source: the decoder takes
// t = ((b - pos_b) ^ key_a[pos_a] ^ key_b[pos_b]) + pos_a, so the stored byte is
// b = ((t - pos_a) ^ key_a[pos_a] ^ key_b[pos_b]) + pos_b, with the positions
// moving exactly as the decoder moves them.
//
// Prefix code: a Huffman tree over the byte values that occur. Its internal
// nodes are numbered breadth first from the root (node 1); a leaf is not a node
// of the table but the value stored in its parent with child 0. n values give
// n - 1 internal nodes, so 256 values fit the 255 nodes of the table. A single
// value still needs one node: both of its bits decode to that value.
#include "stream_code.h"

#include <cstddef>
#include <queue>

#include "fontdrv/pz_format.h"

void scramble_stream(std::vector<uint8_t>& stream, int position) {
    int pos_a = position % 17;
    int pos_b = position % 19;
    for (uint8_t& byte : stream) {
        const uint8_t t = static_cast<uint8_t>(byte - pos_a);
        byte = static_cast<uint8_t>((t ^ pz::key_table_a[pos_a] ^ pz::key_table_b[pos_b]) + pos_b);
        pos_a = pos_a == 0 ? 16 : pos_a - 1;
        pos_b = pos_b == 18 ? 0 : pos_b + 1;
    }
}

namespace {

struct tree_node {
    int child[2];   // tree node numbers, or -1 for a leaf
    int value;      // byte value of a leaf
};

struct queued {
    uint64_t weight;
    int order;  // creation order, to make equal weights deterministic
    int node;
    bool operator>(const queued& o) const {
        return weight != o.weight ? weight > o.weight : order > o.order;
    }
};

// Builds the Huffman tree; returns the root's number.
int huffman_tree(const std::array<uint64_t, 256>& counts, std::vector<tree_node>& tree) {
    std::priority_queue<queued, std::vector<queued>, std::greater<queued>> heap;
    int order = 0;
    for (int v = 0; v < 256; v++) {
        if (counts[v] == 0) continue;
        tree.push_back({{-1, -1}, v});
        heap.push({counts[v], order++, static_cast<int>(tree.size()) - 1});
    }
    if (heap.size() == 1) {  // one value: a root whose two leaves are that value
        const int leaf = heap.top().node;
        tree.push_back({{leaf, leaf}, 0});
        return static_cast<int>(tree.size()) - 1;
    }
    while (heap.size() > 1) {
        const queued a = heap.top();
        heap.pop();
        const queued b = heap.top();
        heap.pop();
        tree.push_back({{a.node, b.node}, 0});
        heap.push({a.weight + b.weight, order++, static_cast<int>(tree.size()) - 1});
    }
    return heap.top().node;
}

bool is_leaf(const tree_node& n) { return n.child[0] < 0; }

}  // namespace

prefix_code build_prefix_code(const std::array<uint64_t, 256>& counts) {
    std::vector<tree_node> tree;
    const int root = huffman_tree(counts, tree);
    prefix_code code;
    // Breadth-first numbering of the internal nodes, with each one's bit path.
    std::vector<int> order{root};
    std::vector<std::vector<bool>> path{{}};
    for (size_t k = 0; k < order.size(); k++) {
        const tree_node& n = tree[order[k]];
        std::array<uint8_t, 4> entry{0, 0, 0, 0};
        for (int bit = 0; bit < 2; bit++) {
            const tree_node& child = tree[n.child[bit]];
            std::vector<bool> bits = path[k];
            bits.push_back(bit == 1);
            if (is_leaf(child)) {
                entry[bit] = static_cast<uint8_t>(child.value);
                if (code.codes[child.value].empty()) code.codes[child.value] = bits;
            } else {
                order.push_back(n.child[bit]);
                path.push_back(bits);
                entry[2 + bit] = static_cast<uint8_t>(order.size());  // node numbers from 1
            }
        }
        code.nodes.push_back(entry);
    }
    return code;
}

std::vector<uint8_t> prefix_encode(const prefix_code& code, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> out;
    uint8_t byte = 0;
    int used = 0;
    for (uint8_t v : stream) {
        for (bool bit : code.codes[v]) {
            byte = static_cast<uint8_t>(byte << 1 | (bit ? 1 : 0));
            if (++used == 8) {
                out.push_back(byte);
                byte = 0;
                used = 0;
            }
        }
    }
    if (used > 0) out.push_back(static_cast<uint8_t>(byte << (8 - used)));
    return out;
}

std::vector<uint8_t> prefix_table_bytes(const prefix_code& code) {
    std::vector<uint8_t> out{static_cast<uint8_t>(code.nodes.size()), 0, 0, 0};
    for (const auto& node : code.nodes) out.insert(out.end(), node.begin(), node.end());
    return out;
}
