# networkx's search over the edges of a file ("u v": u's formula reads v;
# "START n ...": where the search starts): the cells reached that lie on a
# cycle or lead into one. Prints the best time of five runs in seconds.
import sys
import time

import networkx as nx

graph = nx.DiGraph()
starts = []
with open(sys.argv[1], encoding="latin-1") as lines:
    for line in lines:
        words = line.split()
        if words and words[0] == "START":
            starts = words[1:]
        elif words:
            graph.add_edge(words[0], words[1])


def stuck():
    # What the starts reach: one walk forward from all of them.
    reached = set(starts)
    walk = list(starts)
    while walk:
        for n in graph.successors(walk.pop()):
            if n not in reached:
                reached.add(n)
                walk.append(n)
    sub = graph.subgraph(reached)
    on_cycle = set()
    for part in nx.strongly_connected_components(sub):
        if len(part) > 1:
            on_cycle |= part
    # Everything that reaches a cycle: one walk back from all its cells.
    found = set(on_cycle)
    walk = list(on_cycle)
    while walk:
        for p in sub.predecessors(walk.pop()):
            if p not in found:
                found.add(p)
                walk.append(p)
    return found


best = None
for _ in range(5):
    t0 = time.perf_counter()
    stuck()
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
print(best)
