/*
 * Identifies a node by two numbers, with -1 in both as the default. Ordering compares device
 * first, then inode, so {1, 50} sorts before {2, 3}.
 */
#pragma once

#include "SupportDefs.h"

// A file system node: {device, inode}, compared by value.
struct node_ref {
	int32 device = -1;
	int64 node = -1;

	constexpr node_ref() = default;
	constexpr node_ref(int32 dev, int64 ino) : device(dev), node(ino) {}

	constexpr bool operator==(const node_ref& o) const { return device == o.device && node == o.node; }
	constexpr bool operator!=(const node_ref& o) const { return !(*this == o); }
	constexpr bool operator<(const node_ref& o) const
	{
		return device != o.device ? device < o.device : node < o.node;
	}
};
