# networkx judging the design program's calculation order and cycle search.
# Lines of the input file: "u v" (u's formula reads v), "NODE n",
# "ORDER n ..." (a calculation order), "START n ..." (where a search starts).
#   order: "ok" when ORDER holds every node once and each cell comes after
#          the cells it reads; else what is wrong.
#   stuck: the nodes reached from START (all without it) that lie on a
#          cycle or lead into one, sorted, one line.
import sys

import networkx as nx

mode, path = sys.argv[1], sys.argv[2]
graph = nx.DiGraph()
order, starts = [], []
with open(path, encoding="latin-1") as lines:
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "NODE":
            graph.add_node(words[1])
        elif words[0] == "ORDER":
            order = words[1:]
        elif words[0] == "START":
            starts = words[1:]
        else:
            graph.add_edge(words[0], words[1])

if mode == "order":
    place = {n: i for i, n in enumerate(order)}
    if not nx.is_directed_acyclic_graph(graph):
        print("cyclic")
    elif len(place) != len(order) or set(order) != set(graph.nodes):
        print("nodes differ")
    else:
        late = [(u, v) for u, v in graph.edges if place[v] > place[u]]
        print("ok" if not late else "late %r" % late[:3])
else:
    reached = set(graph.nodes)
    if starts:
        reached = set(starts)
        walk = [s for s in starts if s in graph]
        while walk:
            for n in graph.successors(walk.pop()):
                if n not in reached:
                    reached.add(n)
                    walk.append(n)
    sub = graph.subgraph(reached)
    on_cycle = set()
    for part in nx.strongly_connected_components(sub):
        if len(part) > 1 or any(sub.has_edge(n, n) for n in part):
            on_cycle |= part
    stuck = set(on_cycle)
    walk = list(on_cycle)
    while walk:
        for p in sub.predecessors(walk.pop()):
            if p not in stuck:
                stuck.add(p)
                walk.append(p)
    print(" ".join(sorted(stuck)))
