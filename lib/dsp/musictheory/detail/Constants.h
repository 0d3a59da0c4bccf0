#pragma once

namespace ostrel::MusicTheory
{
class ChordType;
}

namespace ostrel::MusicTheory::detail
{

/** The scale, key-type and chord-type constants hold strings and vectors, so they cannot be
    constant-initialised. Every translation unit that can name them includes this header and so gets
    one of these objects ahead of its own static objects; the first one to run builds all of them.
    That keeps them usable from other libraries' static initialisers whatever the link order.
    They are never destroyed, so static destructors may still read them at exit. */
class ConstantsInitialiser
{
public:
    ConstantsInitialiser();
};

static const ConstantsInitialiser constantsInitialiser;

struct ConstantsStore;

/** The global chord-type table, in table order. */
struct ChordTypeTable
{
    const ChordType* const* entries;
    int size;
};

ChordTypeTable getChordTypeTable() noexcept;

} // namespace ostrel::MusicTheory::detail
