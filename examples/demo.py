import quorvin

print(f"quorvin {quorvin.__version__}")
