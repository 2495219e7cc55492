#!/usr/bin/python3
"""The floor for the vector store's search: cosine scores, the 0.15 threshold
and the top 15 over the same float32 matrix, in numpy. Prints the median in ms.

usage: numpy_scoring.py MATRIX_FILE QUERY_FILE ROWS DIMS ROUNDS
"""
import sys
import time

import numpy as np

matrix_file, query_file, rows, dims, rounds = sys.argv[1:6]
m = np.fromfile(matrix_file, dtype=np.float32).reshape(int(rows), int(dims))
q = np.fromfile(query_file, dtype=np.float32)
norms = np.linalg.norm(m, axis=1)  # kept with the matrix, as the store keeps its row norms
times = []
for _ in range(int(rounds)):
    start = time.perf_counter()
    scores = (m @ q) / (norms * np.linalg.norm(q))
    kept = np.nonzero(scores >= 0.15)[0]
    top = kept[np.argsort(-scores[kept], kind="stable")[:15]] if kept.size > 15 else kept[np.argsort(-scores[kept])]
    times.append(time.perf_counter() - start)
print(f"{sorted(times)[len(times) // 2] * 1000:.3f} {len(top)}")
