#pragma once
// An array of equal-size memory blocks, all owned (the dBase table keeps one
// block per record when it holds a whole table in memory).
#include <cstddef>
#include <memory>
#include <vector>

class CBlockArray {
public:
    CBlockArray() = default;
    virtual ~CBlockArray() = default;

    // Frees any old blocks, then allocates count blocks of blockSize bytes
    // (contents undefined).
    void Create(std::size_t count, std::size_t blockSize);
    std::size_t GetCount() const { return m_blocks.size(); }
    std::size_t GetBlockSize() const { return m_blockSize; }
    // No bound check.
    unsigned char* GetBlock(std::size_t i) { return m_blocks[i].get(); }
    const unsigned char* GetBlock(std::size_t i) const { return m_blocks[i].get(); }

private:
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    std::size_t m_blockSize = 0;
};
