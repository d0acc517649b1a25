/*
 * Allocates each block separately, so a block's address holds until the next Create or
 * destruction.
 */
#include "data/BlockArray.h"

void CBlockArray::Create(std::size_t count, std::size_t blockSize)
{
    m_blocks.clear();
    m_blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(blockSize));
    m_blockSize = blockSize;
}
