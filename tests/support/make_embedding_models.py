#!/usr/bin/python3
"""Writes small BERT-shaped embedding models, a matching tokenizer.json and the
vectors numpy computes over the same weights, for the embedding tests.

usage: make_embedding_models.py OUT_DIR          test models
       make_embedding_models.py --bench OUT_DIR  one model of the real shape and its tokenizer
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

VOCAB = 128
INPUTS = ("input_ids", "attention_mask", "token_type_ids")


def save(graph, path):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    tmp = path + ".tmp"
    onnx.save(model, tmp)
    os.replace(tmp, path)


def inputs():
    return [helper.make_tensor_value_info(n, TensorProto.INT64, ["batch", "seq"]) for n in INPUTS]


def embedding_model(path, hidden, seed, out_shape=None, rank2=False, vocab=VOCAB, layers=0):
    """last_hidden_state = word[ids] + type[types], then `layers` x relu(x W + b)."""
    rng = np.random.default_rng(seed)
    width = hidden if isinstance(hidden, int) else 16
    word = rng.standard_normal((vocab, width)).astype(np.float32)
    types = rng.standard_normal((2, width)).astype(np.float32)
    inits = [numpy_helper.from_array(word, "word"), numpy_helper.from_array(types, "type")]
    nodes = [
        helper.make_node("Gather", ["word", "input_ids"], ["w"]),
        helper.make_node("Gather", ["type", "token_type_ids"], ["t"]),
        helper.make_node("Add", ["w", "t"], ["x0"]),
    ]
    weights = []
    for i in range(layers):
        w = (rng.standard_normal((width, width)) / np.sqrt(width)).astype(np.float32)
        b = (rng.standard_normal(width) * 0.1).astype(np.float32)
        weights.append((w, b))
        inits += [numpy_helper.from_array(w, f"W{i}"), numpy_helper.from_array(b, f"B{i}")]
        nodes += [
            helper.make_node("MatMul", [f"x{i}", f"W{i}"], [f"m{i}"]),
            helper.make_node("Add", [f"m{i}", f"B{i}"], [f"a{i}"]),
            helper.make_node("Relu", [f"a{i}"], [f"x{i + 1}"]),
        ]
    last = f"x{layers}"
    if rank2:
        inits.append(numpy_helper.from_array(np.array([0], dtype=np.int64), "axis0"))
        nodes.append(helper.make_node("Squeeze", [last, "axis0"], ["last_hidden_state"]))
        shape = ["seq", width]
    elif not isinstance(hidden, int):
        # The hidden width is cut by a bound read from the mask's values, so
        # no shape inference can know it before a run.
        inits += [numpy_helper.from_array(np.array([0], dtype=np.int64), "start"),
                  numpy_helper.from_array(np.array([2], dtype=np.int64), "axis2"),
                  numpy_helper.from_array(np.array([1], dtype=np.int64), "one_d"),
                  numpy_helper.from_array(np.array([1000], dtype=np.int64), "wide")]
        nodes += [
            helper.make_node("ReduceMax", ["attention_mask"], ["mask_max"], keepdims=0),
            helper.make_node("Reshape", ["mask_max", "one_d"], ["mask_max1"]),
            helper.make_node("Mul", ["mask_max1", "wide"], ["end"]),
            helper.make_node("Slice", [last, "start", "end", "axis2"], ["last_hidden_state"]),
        ]
        shape = ["batch", "seq", "hidden"]
    else:
        nodes.append(helper.make_node("Identity", [last], ["last_hidden_state"]))
        shape = out_shape or ["batch", "seq", width]
    output = helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, shape)
    save(helper.make_graph(nodes, "embedding", inputs(), [output], inits), path)
    return word, types, weights


def expected_vector(word, types, weights, ids, mask, type_ids):
    x = word[np.array(ids)].astype(np.float64) + types[np.array(type_ids)].astype(np.float64)
    for w, b in weights:
        x = np.maximum(x @ w.astype(np.float64) + b.astype(np.float64), 0.0)
    keep = np.array(mask) != 0
    pooled = x[keep].sum(axis=0) / max(int(keep.sum()), 1)
    norm = np.linalg.norm(pooled)
    return (pooled / norm if norm > 0 else pooled).tolist()


def tokenizer_json():
    vocab = {"[PAD]": 0, "[UNK]": 100, "[CLS]": 101, "[SEP]": 102, "[MASK]": 103}
    pieces = [chr(c) for c in range(ord("a"), ord("z") + 1)]
    pieces += ["##" + p for p in pieces]
    pieces += ["客", "户", "张", "三", "，", "。", "：", ",", "crm", "##crm"]
    ids = [i for i in range(1, VOCAB) if i not in vocab.values()]
    for piece, i in zip(pieces, ids):
        vocab[piece] = i
    return {
        "version": "1.0",
        "truncation": {"max_length": 16},
        "added_tokens": [
            {"id": 0, "content": "[PAD]", "special": True},
            {"id": 100, "content": "[UNK]", "special": True},
            {"id": 101, "content": "[CLS]", "special": True},
            {"id": 102, "content": "[SEP]", "special": True},
            {"id": 103, "content": "[MASK]", "special": True},
            # An id the model has no row for: its inference fails.
            {"id": 900, "content": "[BROKEN]", "special": True},
        ],
        "normalizer": {"type": "BertNormalizer", "clean_text": True, "handle_chinese_chars": True,
                       "strip_accents": None, "lowercase": True},
        "model": {"type": "WordPiece", "unk_token": "[UNK]", "continuing_subword_prefix": "##",
                  "max_input_chars_per_word": 100, "vocab": vocab},
    }


def write_dist(folder, path_of_model):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tokenizer_json(), f, ensure_ascii=False)
    return os.path.join(folder, path_of_model)


def tests(out):
    os.makedirs(out, exist_ok=True)
    word, types, _ = embedding_model(write_dist(os.path.join(out, "dist"), "model_quantized.onnx"), 512, 1)
    embedding_model(write_dist(os.path.join(out, "dist384"), "model_quantized.onnx"), 384, 2)
    embedding_model(os.path.join(out, "h1024.onnx"), 1024, 3)
    embedding_model(os.path.join(out, "h1025.onnx"), 1025, 4)
    embedding_model(os.path.join(out, "hdynamic.onnx"), None, 5)
    embedding_model(os.path.join(out, "rank2.onnx"), 512, 6, rank2=True)
    with open(os.path.join(out, "corrupt.onnx"), "wb") as f:
        f.write(b"this is not an onnx model\x00\x01\x02" * 8)
    cases = [
        {"ids": [101, 5, 6, 7, 102], "mask": [1, 1, 1, 1, 1], "types": [0, 0, 0, 0, 0]},
        {"ids": [101, 40, 41, 42, 102], "mask": [1, 2, -1, 0, 1], "types": [0, 1, 0, 1, 0]},
    ]
    for case in cases:
        case["vector"] = expected_vector(word, types, [], case["ids"], case["mask"], case["types"])
    with open(os.path.join(out, "expected.json"), "w") as f:
        json.dump({"hidden": 512, "cases": cases}, f)


def bench_tokenizer_json():
    """The real vocabulary's size and sequence length: every common CJK
    character, digits and letters, so the texts cut into as many tokens as
    with a real model."""
    tokenizer = tokenizer_json()
    tokenizer["truncation"] = {"max_length": 512}
    tokenizer["added_tokens"] = [t for t in tokenizer["added_tokens"] if t["id"] < 900]
    vocab = {t["content"]: t["id"] for t in tokenizer["added_tokens"]}
    pieces = [chr(c) for c in range(ord("0"), ord("9") + 1)] + [chr(c) for c in range(ord("a"), ord("z") + 1)]
    pieces += ["##" + p for p in pieces] + list("，。：；、（）！？")
    pieces += [chr(c) for c in range(0x4E00, 0x9FA6)]
    free = (i for i in range(1, 21128) if i not in vocab.values())
    for piece, i in zip(pieces, free):
        vocab[piece] = i
    tokenizer["model"]["vocab"] = vocab
    return tokenizer


def bench(out):
    os.makedirs(out, exist_ok=True)
    embedding_model(os.path.join(out, "bench_model.onnx"), 512, 7, vocab=21128, layers=4)
    with open(os.path.join(out, "bench_tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(bench_tokenizer_json(), f, ensure_ascii=False)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--bench":
        bench(sys.argv[2])
    elif len(sys.argv) == 2:
        tests(sys.argv[1])
    else:
        sys.exit(__doc__)
