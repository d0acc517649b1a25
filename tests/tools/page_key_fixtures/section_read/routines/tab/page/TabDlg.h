// A page that asks its section for a count by a key written here.
inline int CountOf(const CProfileSection& section)
{
    return section.ReadInt("count", 0);
}
