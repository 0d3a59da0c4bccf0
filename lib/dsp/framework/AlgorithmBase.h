#pragma once

#include <string>

namespace ostrel
{

/** Untyped base of every node of the algorithm graph. */
class AlgorithmBase
{
public:
    /** An empty instance name is replaced by one made from the node's address, unique among live nodes. */
    AlgorithmBase (const std::string& typeName, const std::string& instanceName);
    virtual ~AlgorithmBase();

    AlgorithmBase (const AlgorithmBase&) = delete;
    AlgorithmBase& operator= (const AlgorithmBase&) = delete;

    std::string getName() const { return instanceName; }
    std::string getTypeName() const { return typeName; }

private:
    std::string makeInstanceName() const;

    std::string typeName;
    std::string instanceName;
};

} // namespace ostrel
